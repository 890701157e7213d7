# A lint target for a project's Makefile: include this file, or copy the rules.
#   make lint          fails on any warning or error
#   make lint-errors   fails on errors only (warnings are not shown)
NESTCHECK ?= nestcheck
LINT_SOURCES ?= $(wildcard *.c *.h src/*.c src/*.h include/*.h)

.PHONY: lint lint-errors
lint:
	$(NESTCHECK) $(LINT_SOURCES)

# nestcheck exits 1 for warnings only, 2 for errors, 3 when nesting is too deep.
lint-errors:
	$(NESTCHECK) -q $(LINT_SOURCES) || test $$? -eq 1

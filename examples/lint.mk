# A lint target for a project's Makefile: include this file, or copy the rules.
#   make lint          fails on any warning or error
#   make lint-errors   fails on errors only (warnings are not shown)
# The checks use --modern, the profile for C as written today; NESTCHECK_FLAGS= keeps to
# the original rules.
NESTCHECK ?= nestcheck
NESTCHECK_FLAGS ?= --modern
LINT_SOURCES ?= $(wildcard *.c *.h src/*.c src/*.h include/*.h)

# With no file name nestcheck reads standard input, which under make is the terminal:
# with no sources there is nothing to run.
.PHONY: lint lint-errors
lint:
	$(if $(strip $(LINT_SOURCES)),$(NESTCHECK) $(NESTCHECK_FLAGS) $(LINT_SOURCES),@echo "lint: no C files")

# nestcheck exits 1 for warnings only, 2 for errors, 3 when nesting is too deep.
lint-errors:
	$(if $(strip $(LINT_SOURCES)),$(NESTCHECK) $(NESTCHECK_FLAGS) -q $(LINT_SOURCES) || test $$? -eq 1,@echo "lint: no C files")

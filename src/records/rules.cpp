// What each rule is, for the formats that describe their rules (SARIF) and for front
// ends. The help texts are the advice of docs/diagnostics.md, shortened.
#include "records/record.h"

namespace nestcheck {

namespace {

// Rows are found by position: rule_info() uses the Rule value as the index and rule_of_id() turns
// a row number back into a Rule, so the rows must stand in the order of the enum. A row too many
// does not compile, but a missing one does: the rows after it move up one value and the last is
// left empty. Adjacent literals are joined with nothing between them, so each continued piece ends
// in a blank. Limits quoted in the texts, such as 63 structures or nine messages, are plain text,
// to be changed here by hand.
const RuleInfo rules[RULE_COUNT] = {
    {"missing-closer", "MissingCloser", LEVEL_ERROR,
     "A closer was found at the indentation of an outer opener: the structures opened since lack their closers.",
     "A closer stands at the indentation of an opener further down the stack, so everything opened after that "
     "opener is taken to be missing its closer. The message names the closer's line; a missing-closing message "
     "follows for each abandoned structure.",
     "Add the missing closer where the indentation shows the structure ends."},
    {"missing-closing", "MissingClosing", LEVEL_ERROR,
     "A structure opened here was abandoned by a closer at an outer indentation.",
     "One structure abandoned by the closer of a missing-closer message, named at the line where it was opened, "
     "innermost first.",
     "Add the closer of this structure where its indentation shows it ends."},
    {"unmatched-closer", "UnmatchedCloser", LEVEL_ERROR,
     "A closer matches nothing that is open at its indentation.",
     "A closer matches no structure open at its indentation, and the innermost open structure is of another "
     "sort. Nothing is closed.",
     "Remove the stray closer or restore its opener."},
    {"mismatched-indent", "MismatchedIndent", LEVEL_WARNING,
     "A closer closes a structure whose opening line is indented differently.",
     "The closer closes the structure opened on the line it names, but the two lines are indented differently, "
     "so the layout hides where the block really ends.",
     "Indent the closing line like the opening line, or check that the closer is the one you meant."},
    {"indent-backwards", "IndentBackwards", LEVEL_WARNING,
     "An opener stands on a line indented less than the innermost open structure.",
     "An opener stands on a line indented less than the structure it is inside, so the code reads as if it were "
     "outside the structure it belongs to.",
     "Indent the line under the structure it belongs to."},
    {"unclosed-comment", "UnclosedComment", LEVEL_ERROR,
     "A comment is still open at the end of the file.",
     "The comment opened on the line named is still open at the end of the file, so everything after its opener "
     "was skipped.",
     "Close the comment."},
    {"nested-comment", "NestedComment", LEVEL_WARNING,
     "A comment opener stands inside a comment.",
     "C comments do not nest: the first close ends the whole comment, so code meant to be commented out is "
     "compiled after all, and the outer close is left over.",
     "Disable code with #if 0 ... #endif rather than a comment, or remove the inner comment."},
    {"comment-close-indent", "CommentCloseIndent", LEVEL_WARNING,
     "A comment that spans lines closes at another indentation than it opened.",
     "A comment that spans lines closes on a line indented differently from its opening line (one more column "
     "is accepted); its end is often not where the writer thinks.",
     "Line up the closing line with the opening line."},
    {"comment-close-without-open", "CommentCloseWithoutOpen", LEVEL_ERROR,
     "A comment close stands in code, with no comment open.",
     "A comment close stands in code. It is usually the end of a comment whose opener was lost, or the outer "
     "close of a nested comment.",
     "Remove it or restore the opener."},
    {"bad-character-constant", "BadCharacterConstant", LEVEL_ERROR,
     "A character constant is empty, too long, or not closed by a single quote.",
     "A character constant is empty, holds more than one character, is cut off by the end of the line, or has "
     "an escape that is not closed by a single quote. Further messages on that line are silenced.",
     "Use one character, an escape of at most three octal digits, or a string literal in double quotes."},
    {"string-crosses-line", "StringCrossesLine", LEVEL_WARNING,
     "A string literal runs past the end of a line.",
     "A string literal runs past the end of the line named; C does not allow a raw line end in a string, and a "
     "missing closing quote swallows the code that follows.",
     "Close the string on its line, use \\n and adjacent literals, or end the line with a backslash."},
    {"unclosed-string", "UnclosedString", LEVEL_ERROR,
     "A string literal is still open at the end of the file.",
     "A string literal is still open at the end of the file: its closing quote is missing, and everything after "
     "its opening quote was skipped. Look for the string-crosses-line warning about the line end it crossed first.",
     "Close the string."},
    {"assignment-in-condition", "AssignmentInCondition", LEVEL_ERROR,
     "An assignment stands directly inside an if or while condition.",
     "An = (or a compound assignment) stands directly inside the parentheses of an if or while condition; == "
     "was almost always meant.",
     "Write ==; when the assignment is intended, put it in its own parentheses and compare."},
    {"missing-condition", "MissingCondition", LEVEL_ERROR,
     "An if or while is not followed by a parenthesised condition.",
     "The word if or while is not followed by a parenthesised condition. A preprocessor line such as \"# if X\" "
     "gives it too.",
     "Put the condition in parentheses; write #if without a blank after the hash."},
    {"else-without-if", "ElseWithoutIf", LEVEL_ERROR,
     "An else follows a statement that no if controls.",
     "An else follows a statement that no if controls, usually because the if controls fewer statements than "
     "the layout says.",
     "Put braces around the statements the if is meant to control."},
    {"dangling-else", "DanglingElse", LEVEL_ERROR,
     "An else binds to an if indented further than the else: it was meant for an outer one.",
     "C binds an else to the innermost if, but this else is indented three or more columns less than that if, "
     "as if it were meant for an outer one. The code does not do what its layout says.",
     "Add braces to the outer if's statement so that the else binds where it is meant to, or indent the else "
     "under the if it belongs to."},
    {"else-indent", "ElseIndent", LEVEL_WARNING,
     "An else is indented differently from the if it binds to.",
     "The else binds to the if named but is indented differently; indented three or more columns further, the "
     "layout suggests a lost if between them.",
     "Indent the else like its if, or restore the if that was lost."},
    {"unclosed-at-eof", "UnclosedAtEndOfFile", LEVEL_ERROR,
     "A structure is still open at the end of the file.",
     "A structure (a delimiter, or an if or else statement) is still open when the file ends; the most recently "
     "opened is listed first.",
     "Add the missing closer or statement."},
    {"stack-overflow", "StackOverflow", LEVEL_ERROR,
     "More than 63 structures are open at once; the run stops.",
     "More than 63 structures are open at once. The run stops at once with exit status 3, without a summary and "
     "without checking further files.",
     "Such depth almost always comes from a run of unclosed delimiters far above the line named; fix those first."},
    {"summary", "FileSummary", LEVEL_ERROR,
     "The file had errors or unbalanced delimiters.",
     "The end of the report of a file that had an error or an imbalance: the net counts of missing delimiters "
     "and odd single quotes, or the note that errors were found but the delimiters come out even.",
     "Fix the errors reported above it; the counts say which delimiters are missing overall."},
    {"errors-suppressed", "ErrorsSuppressed", LEVEL_NOTE,
     "After nine error messages in one file (the message limit), further errors are not printed.",
     "After nine error messages in one file, or as many as --max-messages says, further errors in that file are "
     "not printed. They still count towards the summary and the exit status.",
     "Fix the errors printed first and check again."},
    {"warnings-suppressed", "WarningsSuppressed", LEVEL_NOTE,
     "Once errors and warnings printed in one file reach nine (the message limit), further warnings are not printed.",
     "Warnings stop being printed in a file once errors and warnings printed together reach nine, or as many as "
     "--max-messages says; they still set the exit status.",
     "Fix the messages printed first and check again."},
    {"unclosed-conditional", "UnclosedConditional", LEVEL_ERROR,
     "A conditional group (#if, #ifdef or #ifndef) is still open at the end of the file.",
     "The conditional group opened on the line named has no #endif: it is still open when the file ends. Each "
     "group still open is named, the innermost first.",
     "Add the missing #endif where the group is meant to end."},
    {"conditional-without-if", "ConditionalWithoutIf", LEVEL_ERROR,
     "An #elif, #else or #endif stands where no conditional group is open.",
     "An #elif, #elifdef, #elifndef, #else or #endif stands where no #if, #ifdef or #ifndef is open: its #if "
     "was lost, or an #endif before it closed the group too early. It changes nothing.",
     "Restore the #if it belongs to, or remove the stray directive."},
    {"bad-suppression", "BadSuppression", LEVEL_WARNING,
     "A comment that begins with nestcheck: is no suppression this checker knows.",
     "A comment whose text begins with nestcheck: holds a word other than ignore, ignore-next-line or "
     "ignore-file, a rule id that does not exist, or text right after them; or an ignore-file stands after the "
     "first line of code, where it cannot cover the reports already made. The comment suppresses nothing.",
     "Write nestcheck: ignore, ignore-next-line or ignore-file, optionally =RULE,RULE, then a blank before any "
     "reason; put ignore-file among the comments before the first line of code."},
    {"missing-opener", "MissingOpener", LEVEL_ERROR,
     "A closing brace closes a block that the indentation opened, whose opening brace is missing.",
     "Under --modern: a closing brace first on its line fits no open brace, and the lines before it are indented "
     "deeper than it since the last line at its own indentation: the opening brace belongs at the end of that "
     "line's statement. Where a closing brace after other text closed the brace of that line, the opening brace "
     "belongs before the code of that later line instead. The next line must agree: one left of the closing "
     "brace shows it to be the innermost brace's own, indented wrongly (a mismatched-indent warning then).",
     "Add the opening brace where the message says (the fix carries it)."},
    {"missing-block-closer", "MissingBlockCloser", LEVEL_ERROR,
     "A line left of an open block ends it by its indentation: the block's closing brace is missing.",
     "Under --modern: a code line stands at or left of the indentation of the line that opened the innermost "
     "open brace, right after a line of the block indented deeper, and is not that brace's closer, a label, a "
     "case or a default (nor a line of a block whose cases, or first line, stand there): the block ends before "
     "it, and its closing brace is missing. The next line must agree: one back inside the block shows the line "
     "to be indented wrongly. An else at its if's indentation ends the if's block too, and at the end of the "
     "file the last line of a block still open does.",
     "Add the closing brace where the message says, indented like the line that opened the block (the fix "
     "carries it)."},
};

// Indexed by the Role value in role_info(), so this table too has to keep its enum's order: value
// 1 gives "if". The second field is a bare phrase, without a capital or a full stop, unlike the
// sentences of the rules.
const RoleInfo roles[ROLE_COUNT] = {
    {"opener", "the structure was opened here"},
    {"if", "the if that the else binds to"},
    {"first opener", "the comment was first opened here"},
    {"comment opener", "the comment was opened here"},
    {"closer", "the closer whose opener is missing"},
};

}  // namespace

// There is no range check: rule must be below RULE_COUNT, which is itself one past the last row.
// The row lives as long as the program, so a caller may keep the reference.
const RuleInfo& rule_info(Rule rule) { return rules[rule]; }

// Searches the table from the top for an id that is equal as a whole, case included:
// "missing-closing" differs from row 0, matches row 1 and gives the Rule of value 1, while
// "Missing-Closing" or an empty id finds nothing. On false, rule keeps the value it had. An id is
// also found when its rule may not be turned off, such as "stack-overflow", so a caller that wants
// to silence a rule has to ask rule_can_be_off() as well.
bool rule_of_id(const std::string& id, Rule& rule) {
    for (int r = 0; r < RULE_COUNT; ++r) {
        if (id == rules[r].id) {
            // The cast holds because r stays below RULE_COUNT and the row number is the enum
            // value.
            rule = static_cast<Rule>(r);
            return true;
        }
    }
    return false;
}

// The result is a string of alternatives, not a sequence: a rule about closers gives all three of
// them, since its message may concern any one. Null means that the rule has no such character, so
// callers must test for it before they read the string. The strings are literals, and nobody has
// to free them.
const char* rule_character(Rule rule) {
    switch (rule) {
    case RULE_MISSING_CLOSERS:
    case RULE_UNMATCHED_CLOSER:
    case RULE_MISMATCHED_INDENT: return ")]}";
    // An opener can stand on a line indented too little, and an opener can be the one structure
    // too many, so both rules take the opening delimiters.
    case RULE_INDENT_BACKWARDS:
    case RULE_STACK_OVERFLOW: return "([{";
    // These are the bytes an assignment operator can begin with: "=" itself, "+" for "+=", "<" for
    // "<<=" and ">" for ">>=". The comparisons "<=" and ">=" begin with two of the same bytes, so
    // the byte alone does not prove an assignment. "!" is left out because no assignment starts
    // with it.
    case RULE_ASSIGNMENT_IN_CONDITION: return "=+-*/%&|^<>";
    case RULE_COMMENT_CLOSE_WITHOUT_OPEN: return "*";
    // The second byte of "*/" and of "/*", which the reader has just read.
    case RULE_COMMENT_CLOSE_INDENT: return "/";
    case RULE_NESTED_COMMENT: return "*";
    case RULE_BAD_CHARACTER_CONSTANT: return "'";
    // The rule is about a line end, yet its character is the quote that delimits the string. The
    // rule for a string still open at the end of the file has no case here and gets null.
    case RULE_STRING_CROSSES_LINE: return "\"";
    // Rules about a whole file or a count of messages, such as the summary, have no single
    // character to give. A rule newly added to the enum lands here as well, and because of the
    // default a compiler does not warn that its case is absent.
    default: return nullptr;
    }
}

// The exceptions are the reports that explain why output is cut short. A stack overflow ends the
// run without a summary, and the two suppression notes say that further messages are not printed;
// without them a shortened list would look complete. Each rule not named here can be turned off,
// the file summary included, so a new rule that must stay visible has to be added to this
// condition.
bool rule_can_be_off(Rule rule) {
    return rule != RULE_STACK_OVERFLOW && rule != RULE_ERRORS_SUPPRESSED && rule != RULE_WARNINGS_SUPPRESSED;
}
// As with rule_info(), role must be below ROLE_COUNT, and the row outlives its callers.
const RoleInfo& role_info(Role role) { return roles[role]; }

// The default covers LEVEL_NOTE and any value outside the enum, so the result is never null. The
// three words are also level names of SARIF, which a new spelling would no longer match.
const char* level_word(RecordLevel level) {
    switch (level) {
    case LEVEL_ERROR: return "error";
    case LEVEL_WARNING: return "warning";
    default: return "note";
    }
}

}  // namespace nestcheck

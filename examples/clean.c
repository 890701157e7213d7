/* clean.c: a small file that nestcheck passes without a word. */
#include <stdio.h>

static int count_words(const char *s)
{
    int n = 0;
    int in_word = 0;

    while (*s != '\0') {
        if (*s == ' ' || *s == '\n')
            in_word = 0;
        else if (!in_word) {
            in_word = 1;
            n++;
        }
        s++;
    }
    return n;
}

int main(void)
{
    const char *text = "nested { braces } inside a string do not count";

    printf("%d words\n", count_words(text));
    return 0;
}

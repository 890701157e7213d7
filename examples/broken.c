/* broken.c: a few faults that nestcheck reports. */
#include <stdio.h>

int main(void)
{
    int x = 0;

    if (x = 1)
        printf("one\n");
    if (x == 2)
        printf("two\n");
      else
        printf("not two\n");
    for (x = 0; x < 3; x++) {
        printf("%d\n", x);
    return 0;
}

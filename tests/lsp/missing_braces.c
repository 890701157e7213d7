/* Two braces missing: the if's '{' and the for's '}'. */
int count(const int *v, int n)
{
    int i, k = 0;

    if (n < 0)
        n = 0;
        k = -1;
    }
    for (i = 0; i < n; i++) {
        if (v[i])
            k++;
    return k;
}

/* Two braces missing: the if's '{' in one function, the for's '}' in the next. */
int clamp(int n)
{
    int k = 0;

    if (n < 0)
        n = 0;
        k = -1;
    }
    return n + k;
}

int count(const int *v, int n)
{
    int i, k = 0;

    for (i = 0; i < n; i++) {
        if (v[i])
            k++;
    return k;
}

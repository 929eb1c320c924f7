// quorvex_main.cpp -- the show's entry point (placeholder until the shell lands).
int main()
{
    return 0;
}

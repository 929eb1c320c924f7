// quorvex_main.cpp -- the frame tool's entry point (placeholder until the shell lands).
int main()
{
    return 0;
}

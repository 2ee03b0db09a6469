// Entry point of the evolution program.
int main() { return 0; }

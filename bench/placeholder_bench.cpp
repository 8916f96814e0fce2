// Measures nothing: it returns 0 at once.
int main(){}

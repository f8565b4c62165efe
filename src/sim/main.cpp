// TODO(sim): the simulated board.
int main() { return 0; }

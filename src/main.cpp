#include <cstdio>

int main() {
    std::puts("najcas: the game is being built; nothing to show yet.");
    return 1;
}

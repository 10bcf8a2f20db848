#include "startup.hpp"

int main() {
    return murmel::run_app();
}

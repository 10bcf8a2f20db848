#include <string>
#include <vector>

#include "startup.hpp"

int main(int argc, char** argv) {
    return murmel::run_app(std::vector<std::string>(argv + 1, argv + argc));
}

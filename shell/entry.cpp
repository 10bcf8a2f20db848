#include <malloc.h>

#include <string>
#include <vector>

#include "startup.hpp"

int main(int argc, char** argv) {
    // Decoded loops and their decoding buffers are tens of megabytes each, made on pool
    // threads. A fixed threshold gives every such block its own mapping, returned to the
    // system when freed; the default one rises with each large free, and the freed blocks then
    // stay in the threads' arenas for the life of the process.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    return murmel::run_app(std::vector<std::string>(argv + 1, argv + argc));
}

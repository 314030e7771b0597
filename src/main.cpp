// SPDX-License-Identifier: MIT
#include "app/startup.h"

int main(int argc, char **argv)
{
    // The process exits with whatever status runApplication returns for the unchanged command
    // line.
    return quillory::runApplication(argc, argv);
}

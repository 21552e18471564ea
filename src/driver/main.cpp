/*
 * Hands the command line to runVelm and exits with its status.
 */
#include "driver/driver.h"

int main(int argc, char** argv) {
    return runVelm(argc, argv);
}

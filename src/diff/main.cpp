/*
 * Hands the command line to runVelmDiff and exits with its status.
 */
#include "diff/run_diff.h"

int main(int argc, char** argv) {
    return runVelmDiff(argc, argv);
}

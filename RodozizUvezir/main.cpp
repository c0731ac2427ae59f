/*
 * Program entry: hands argc and argv to RodozizUvezirApp::main and returns its exit code.
 */
#include "App/RodozizUvezirApp.h"

int main(int argc, char *argv[])
{
    return RodozizUvezirApp::main(argc, argv);
}

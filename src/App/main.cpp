/*
 * Hands the command line to TaviRurireApp::run and exits with its result.
 */
#include "App/TaviRurireApp.h"

int main(int argc, char** argv)
{
    return TaviRurireApp::run(argc, argv);
}

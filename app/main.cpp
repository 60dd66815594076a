// The qordesk and qorclient program: one executable under two names.
#include "app/startup.h"

int main(int argc, char** argv) { qor::run_program(argc, argv); }

// varn_batch: the console program for scheduled runs (see programa.h).
#include "programa.h"

int main(int argc, char** argv) { return varn::EjecutarPrograma(argc, argv); }

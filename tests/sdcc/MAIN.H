// A stand-in for the firmware's MAIN.H, for compiling the generated BLDC_Params.c alone with
// SDCC (scripts/check-sdcc.sh): the one type the generated sources use that C lacks, then the
// generated header, so that its declarations are checked against the definitions.
#ifndef MAIN_H
#define MAIN_H

typedef unsigned char ubyte;

#include "BLDC_Params.h"

#endif

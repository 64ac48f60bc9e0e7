//****************************************************************************
// @Module        Project Settings
// @Filename      BLDC_Params.H
// @Project       BLDC.vrk
//----------------------------------------------------------------------------
// @Controller    Aldrevo T452-7R
//
// @Compiler      Keil
//
// @Codegenerator 2.2
//
// @Description   Defines and macros specific to motor in use
//
//----------------------------------------------------------------------------
// @Date          13.02.03 17:22:54
//
//****************************************************************************

#ifndef _BLDC_PARAMS_H_
#define _BLDC_PARAMS_H_

//****************************************************************************
// @Project Includes
//****************************************************************************

//****************************************************************************
// @Macros
//****************************************************************************

//****************************************************************************
// @Defines
//****************************************************************************

// These lines are only comments, please define those in the compiler preprocessor defines

// Operating mode of the motor:
//   if you want the motor to work with Hall sensors
//     define BLDC_HALL_SENSORS_MODE
//   if you want it to work in a Sensorless mode
//     define BLDC_SENSORLESS_MODE
//   if you want it to work in a Sensorless mode with comparators
//     define BLDC_SENSORLESS_COMPARATORS_MODE

// The clock frequency of the system has to be given with a define too
//   define CRYSTAL_FREQUENCY_10MHZ
//   define CRYSTAL_FREQUENCY_1067MHZ


// The controlled motor has 6 states
#define BLDC_STATES_NUMBER 6

// Number of points for positioning ramp
#define POSITIONING_RAMP_NB_POINTS 50
#ifdef BLDC_SENSORLESS_MODE
// Number of points for accelerating ramp
#define ACCELERATING_RAMP_NB_POINTS 100
#endif	// #ifdef BLDC_SENSORLESS_MODE
#define RAMP_UP_NB_POINTS 50

//****************************************************************************
// @Typedefs
//****************************************************************************

//****************************************************************************
// @Imported Global Variables
//****************************************************************************

//****************************************************************************
// @Global Variables
//****************************************************************************

extern unsigned short code Timer13_PeriodValue;
extern ubyte code Timer13_ClockDivider;

extern ubyte code PWMPatternsClockWise[];
extern ubyte code PWMPatternsCounterClockWise[];
#ifdef BLDC_HALL_SENSORS_MODE
extern ubyte code HallPatternsClockWise[];
extern ubyte code HallPatternsCounterClockWise[];
#endif	// #ifdef BLDC_HALL_SENSORS_MODE

extern ubyte code BLDC_PassiveState;
extern ubyte code BridgeConfiguration;
extern ubyte code BridgeModulation;
extern ubyte code BridgeDriver;
extern ubyte code BLDC_Nb_Locking_Events;
extern unsigned short code BLDC_NonSamplingPeriod;
extern unsigned short code PositioningTable[];
extern ubyte code PositioningTableCountLimit;
#ifdef BLDC_SENSORLESS_MODE
extern unsigned short code AcceleratingTable[];
extern unsigned short code AcceleratingTableNbPoints;
#endif	// #ifdef BLDC_SENSORLESS_MODE
#ifdef BLDC_SENSORLESS_MODE
extern ubyte code BEMFADCChannel[];
extern ubyte code BEMFDirection[];
#endif	// #ifdef BLDC_SENSORLESS_MODE
extern ubyte code RampUpCountLimit;
extern unsigned short code RampUpTable[];

//****************************************************************************
// @Prototypes Of Global Functions
//****************************************************************************

//****************************************************************************
// @Interrupt Vectors
//****************************************************************************

//****************************************************************************
// @Project Includes
//****************************************************************************

#endif  // ifndef _BLDC_PARAMS_H_

//****************************************************************************
// @Module        BLDC Motor Specific parameters
// @Filename      BLDC_Params.C
// @Project       BLDC.vrk
//----------------------------------------------------------------------------
// @Controller    Aldrevo T452-7R
//
// @Compiler      Keil
//
// @Codegenerator 2.2
//
// @Description   Variables and constants specific to motor in use
//
//----------------------------------------------------------------------------
// @Date          13.02.03 17:22:54
//
//****************************************************************************

//****************************************************************************
// @Project Includes
//****************************************************************************

#include "MAIN.H"

//****************************************************************************
// @Macros
//****************************************************************************

//****************************************************************************
// @Defines
//****************************************************************************

//****************************************************************************
// @Typedefs
//****************************************************************************

//****************************************************************************
// @Imported Global Variables
//****************************************************************************

//****************************************************************************
// @Global Variables
//****************************************************************************

// PWM frequency
unsigned short code Timer13_PeriodValue = 0x0752;
ubyte code Timer13_ClockDivider = 0;

#ifdef BLDC_HALL_SENSORS_MODE
// Hall patterns
ubyte code HallPatternsClockWise[BLDC_STATES_NUMBER]=
	{
		0x25,		//  Current=100 Expected=101
		0x29,		//  Current=101 Expected=001
		0x0b,		//  Current=001 Expected=011
		0x1a,		//  Current=011 Expected=010
		0x16,		//  Current=010 Expected=110
		0x34		//  Current=110 Expected=100
  };
ubyte code HallPatternsCounterClockWise[BLDC_STATES_NUMBER]=
	{
		0x0d,		//  Current=001 Expected=101
		0x2c,		//  Current=101 Expected=100
		0x26,		//  Current=100 Expected=110
		0x32,		//  Current=110 Expected=010
		0x13,		//  Current=010 Expected=011
		0x19		//  Current=011 Expected=001
  };
#endif	// #ifdef BLDC_HALL_SENSORS_MODE

// PWM patterns
ubyte code PWMPatternsClockWise[BLDC_STATES_NUMBER]=
	{
		0x24,		//	U=0 V=- W=+ COUT62/CC62=10 COUT61/CC61=01 COUT60/CC60=00 
		0x06,		//	U=+ V=- W=0 COUT62/CC62=00 COUT61/CC61=01 COUT60/CC60=10 
		0x12,		//	U=+ V=0 W=- COUT62/CC62=01 COUT61/CC61=00 COUT60/CC60=10 
		0x18,		//	U=0 V=+ W=- COUT62/CC62=01 COUT61/CC61=10 COUT60/CC60=00 
		0x09,		//	U=- V=+ W=0 COUT62/CC62=00 COUT61/CC61=10 COUT60/CC60=01 
		0x21		//	U=- V=0 W=+ COUT62/CC62=10 COUT61/CC61=00 COUT60/CC60=01 
	};
ubyte code PWMPatternsCounterClockWise[BLDC_STATES_NUMBER]=
	{
		0x21,		//	U=- V=0 W=+ COUT62/CC62=10 COUT61/CC61=00 COUT60/CC60=01 
		0x09,		//	U=- V=+ W=0 COUT62/CC62=00 COUT61/CC61=10 COUT60/CC60=01 
		0x18,		//	U=0 V=+ W=- COUT62/CC62=01 COUT61/CC61=10 COUT60/CC60=00 
		0x12,		//	U=+ V=0 W=- COUT62/CC62=01 COUT61/CC61=00 COUT60/CC60=10 
		0x06,		//	U=+ V=- W=0 COUT62/CC62=00 COUT61/CC61=01 COUT60/CC60=10 
		0x24		//	U=0 V=- W=+ COUT62/CC62=10 COUT61/CC61=01 COUT60/CC60=00 
	};
#ifdef BLDC_SENSORLESS_MODE
// selects which channel to use for back-emf measurement while in sensorless mode and direction
ubyte code BEMFADCChannel[BLDC_STATES_NUMBER] =
	{
	   0,2,1,0,2,1
	};
ubyte code BEMFDirection[BLDC_STATES_NUMBER] =
	{
	   1,0,1,0,1,0
	};
#endif	// #ifdef BLDC_SENSORLESS_MODE

// Passive state of bridge
ubyte code BLDC_PassiveState = 0x3f;

// Bridge Configuration: 0 = Normal, 1 = Inverted
ubyte code BridgeConfiguration = 0;

// Bridge Modulation: 0 = Low Side, 1 = High Side
ubyte code BridgeModulation = 0;

// Bridge Driver: 0 = Standard, 1 = Zelgate
ubyte code BridgeDriver = 0;

// Positioning table
unsigned short code PositioningTable[POSITIONING_RAMP_NB_POINTS]=
	{
		0x0752,0x0726,0x06fe,0x06d9,0x06b8,0x069a,0x067f,0x0667,
		0x0651,0x063c,0x062a,0x061a,0x060b,0x05fe,0x05f2,0x05e7,
		0x05dd,0x05d4,0x05cb,0x05c4,0x05bd,0x05b7,0x05b2,0x05ad,
		0x05a9,0x05a4,0x05a1,0x059d,0x059a,0x0598,0x0595,0x0593,
		0x0591,0x058f,0x058e,0x058c,0x058b,0x058a,0x0588,0x0587,
		0x0587,0x0586,0x0585,0x0584,0x0584,0x0583,0x0583,0x0582,
		0x0582,0x0581
  };
ubyte code PositioningTableCountLimit = 0x0a;

#ifdef BLDC_SENSORLESS_MODE
// Accelerating table
#ifdef BLDC_USE_GUI_INTERFACE
unsigned short code AcceleratingTable[1] _at_ 0x1200;
#else	// #ifdef BLDC_USE_GUI_INTERFACE
unsigned short code AcceleratingTable[ACCELERATING_RAMP_NB_POINTS]=
	{
		0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,
		0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,
		0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,
		0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,
		0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,
		0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,
		0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,
		0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,
		0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,
		0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,
		0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,
		0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,
		0x0000,0x0000,0x0000,0x0000
	};
#endif	// #ifdef BLDC_USE_GUI_INTERFACE
unsigned short code AcceleratingTableNbPoints = ACCELERATING_RAMP_NB_POINTS;
#endif	// #ifdef BLDC_SENSORLESS_MODE

// Ramp Up table
unsigned short code RampUpTable[RAMP_UP_NB_POINTS]=
	{
		0x0639,0x0634,0x062e,0x0629,0x0623,0x061d,0x0618,0x0612,
		0x060c,0x0607,0x0601,0x05fc,0x05f6,0x05f0,0x05eb,0x05e5,
		0x05df,0x05da,0x05d4,0x05cf,0x05c9,0x05c3,0x05be,0x05b8,
		0x05b2,0x05ad,0x05a7,0x05a2,0x059c,0x0596,0x0591,0x058b,
		0x0585,0x0580,0x057a,0x0575,0x056f,0x0569,0x0564,0x055e,
		0x0559,0x0553,0x054d,0x0548,0x0542,0x053c,0x0537,0x0531,
		0x052c,0x0526
  };
ubyte code RampUpCountLimit = 0x14;


// number of synchronized events before locking onto normal mode
ubyte code BLDC_Nb_Locking_Events = 0x05;

// number of periods while the ZCE algorithm doesn't work
unsigned short code BLDC_NonSamplingPeriod = 0x0a;


//****************************************************************************
// @External Prototypes
//****************************************************************************

//****************************************************************************
// @Prototypes Of Local Functions
//****************************************************************************

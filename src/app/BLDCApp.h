#pragma once

class CBLDCParameters;
class QString;

// The application: loads the last parameter file named in the profile, runs the main sheet
// modally and remembers the file when the sheet ends with OK.
class CBLDCApp final {
public:
    // Returns false: the program ends when the sheet has closed.
    bool InitInstance();
    // What InitInstance does, on any parameter set: loads the last file named in the profile,
    // runs the sheet of the set modally (the start-up notices held until it is on screen) and,
    // when it ended with OK, remembers the set's file in the profile. Returns how it ended.
    static int Run(CBLDCParameters& set);
    // The sheet playing a run file instead of talking to a board (torquell --replay): on the
    // settings the run was recorded with (else those of the last file), sending switched off,
    // at `speed` times the recorded pace (0 as fast as it goes). The profile is not touched.
    // False when the file is no run file (told in a message box).
    static bool Replay(CBLDCParameters& set, const QString& path, double speed);
    int ExitInstance() { return 0; }
};

extern CBLDCApp theApp;

// The desktop tool's one parameter set, which its sheet edits. Nothing outside the application
// names it: the sheet and its pages are given it, the command line and the tests make sets of
// their own.
extern CBLDCParameters theParameters;

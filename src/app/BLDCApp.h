#pragma once

// The application: loads the last parameter file named in the profile, runs the main sheet
// modally and remembers the file when the sheet ends with OK.
class CBLDCApp final {
public:
    // Returns false: the program ends when the sheet has closed.
    bool InitInstance();
    int ExitInstance() { return 0; }
};

extern CBLDCApp theApp;

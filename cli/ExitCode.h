#pragma once

// Exit status of zoq-hub; scripts rely on these numbers (see the manual page).
enum ExitCode {
    ExitOk = 0,
    ExitBadArgument = 1,  // command line, a value, or the contents of a setup file
    ExitNotFound = 2,     // no hub answered to the name, serial or address
    ExitNoAnswer = 3,     // the hub was found but did not answer a request
    ExitRefused = 4,      // the hub refused a request or answered it wrongly
    ExitFile = 5,         // a file could not be read or written
    ExitMismatch = 6,     // what the hub holds afterwards differs from what was written
};

#pragma once

// Results of one request/reply exchange. A caller that only tests for non-zero treats a
// missing reply as a failure; a caller that tolerates silence (a hub that reboots) tests for
// the timeout itself.
constexpr int SENDRECV_OK = 0;
constexpr int SENDRECV_FAILED = 1;   // not sent completely, or the reply did not fit
constexpr int SENDRECV_TIMEOUT = 2;  // sent, but no reply arrived within the timeout

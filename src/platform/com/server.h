// The serving side of the component stand-in: one client, one object, calls
// one at a time on the calling (main) thread.
//
// The client creates its object with the request "$/createInstance"
// ({"classId": "{...}"}), calls the object's methods by name, and ends with
// "$/release", after which the server ends. Requests of the client while one
// of its calls is being served (possible only while the server waits for the
// answer of a call into the client) are refused with kBusy.
//
// Faults: malformed JSON, an unknown method, bad parameters get an error
// answer and serving goes on. A frame that cannot be read (framing.h) gets
// one error answer with a null id and kFrameError, and serving ends with
// kExitProtocolFault. A client that closes its end or dies, also in the
// middle of a call, ends serving with kExitOk.
#pragma once

#include "platform/com/framing.h"

namespace kuvo::com {

inline constexpr int kExitOk = 0;
inline constexpr int kExitProtocolFault = 3;

struct TComServerOptions {
  TFrameLimits Limits;
};

// Serves over the given descriptors (not closed here); returns the exit code.
int ServeComClient(int in_fd, int out_fd, const TComServerOptions& options = {});

// Serves over standard input and output. Before serving, both are moved to
// private descriptors and replaced by /dev/null, so that nothing written to
// standard output by any code of the process can reach the client's channel.
int ServeComClientOnStdio(const TComServerOptions& options = {});

// Standard input is a terminal: the program was started by hand, not by a
// client with its pipe pair.
bool StandardInputIsTerminal();

}  // namespace kuvo::com

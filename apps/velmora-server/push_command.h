// `velmora-server push …`: the operator sends a message through the push service's stand-in. It
// goes straight into the store, where running servers on the same database pick it up for the
// devices' polls, and where it waits for devices that are not running.
#pragma once

namespace velmora::server {

/// argv[1] is "push". Returns the exit code: 0 sent, 2 bad arguments or refused message, 1 when
/// the database or the configuration cannot be read.
int pushCommand(int argc, char **argv);

}  // namespace velmora::server

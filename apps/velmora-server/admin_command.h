// `velmora-server admin …`: the operator console's password. Setting one turns the console on (it is
// 404 until then); removing it turns the console off. Either signs every operator out.
#pragma once

namespace velmora::server {

/// argv[1] is "admin". Returns the exit code: 0 done, 2 bad arguments, 1 when the database fails.
int adminCommand(int argc, char **argv);

}  // namespace velmora::server

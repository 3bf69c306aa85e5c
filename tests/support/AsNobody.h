#pragma once

// Root passes every check of a file's modes. As root a test starts itself again in a child that
// has given root up for "nobody", where the modes hold as for any user; the child makes its own
// private home (in the shared temporary folder) as every test binary does. The child's exit
// code; its output goes into the failure when it fails. Call it when geteuid() is 0 and return.
int runAgainAsNobody();

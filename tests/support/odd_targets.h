// Targets no writer may replace, made in a scratch folder for the writers' tests: a named pipe,
// a device node, a folder, a socket, a symbolic link to each, a link to nothing and a loop of
// links; and the state of a folder, to show that a refused write touched nothing.
#ifndef RADEVAD_TESTS_SUPPORT_ODD_TARGETS_H
#define RADEVAD_TESTS_SUPPORT_ODD_TARGETS_H

#include <map>
#include <string>
#include <vector>

namespace odd_targets {

struct OddTarget {
    const char* what;
    const char* reason;  // what the refusal says after "path: " (QdReplaceRefusal's words)
    bool device;         // a device node: made with mknod, which needs root
};

// The kinds of target, in a fixed order. A test asserts the table's length.
const std::vector<OddTarget>& OddTargets();

// Makes target t as dir/name (what a link names lies in dir too, under a name of its own that
// starts with name). False when it cannot be made here: a device node without the right to make
// one (not root, or a container without it); any other failure fails the calling test.
bool MakeOddTarget(const OddTarget& t, const std::string& dir, const std::string& name);

// Every entry of dir with what it is: its type, size, inode, modification time and, for a
// link, what it names. Two equal states mean that nothing there was created, removed,
// replaced or written.
std::map<std::string, std::string> FolderState(const std::string& dir);

}  // namespace odd_targets

#endif

// Asks once for the update information at the address it is given: a program
// of its own, so that the system's version is read afresh at its start
// (info_request_test starts it with another version set).
#include "platform/resources.h"
#include "update/retrieval/info_request.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const platform::ResourceString strings[] = {{kUpdateAddressString, argv[1]}};
  platform::RegisterResourceStrings(strings, 1);
  RequestUpdateInfo(false);
  return 0;
}

// The print spooler client: one plain-text job on the spooler's default
// destination (the one that PRINTER, LPDEST or lpoptions -d name, with the
// user's options for it). The spooler library is loaded at run time, on
// first use, so that a run that never prints to the spooler never loads it.
#ifndef RAVELO_PLATFORM_SPOOLER_CLIENT_H_
#define RAVELO_PLATFORM_SPOOLER_CLIENT_H_

#include <cstddef>

struct SpoolerJob;

// Looks up the destination and connects to the spooler for a job titled
// title. Gives null when the library cannot be loaded, there is no such
// destination, or the spooler does not answer within a couple of seconds.
// No job exists yet: it is created by the first spooler_send.
SpoolerJob* spooler_open(const char* title);

// Sends count bytes of the job's document, creating the job first when
// these are its first bytes. False when the spooler did not take them.
bool spooler_send(SpoolerJob* job, const char* bytes, size_t count);

// Ends the job and frees it: a started job's document is finished (and the
// job cancelled when the spooler refuses it). False when the document did
// not arrive whole.
bool spooler_close(SpoolerJob* job);

// True when this build can print through the spooler.
bool spooler_supported();

#endif  // RAVELO_PLATFORM_SPOOLER_CLIENT_H_

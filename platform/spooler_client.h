// The print spooler client: one plain-text job on the spooler's default
// destination (the one that PRINTER, LPDEST or lpoptions -d name, with the
// user's options for it). The spooler library is loaded at run time, and
// only in the job's own child process, so that a run that never prints to
// the spooler never loads it.
//
// Every exchange with the spooler has a deadline that no answer can
// stretch, a byte now and then or a header line without end included:
// 3 s to look up the destination and connect, then 3 s for each of
// creating the job, starting its document, each part of it and its end.
// When one passes, or the spooler refuses, the job is withdrawn (cancelled
// and purged, within 2 s more when its client had to be ended), and the
// job fails. A job whose report does not arrive whole never prints part of
// it, and one left open when the program is ended by a signal is withdrawn
// too.
#ifndef RAVELO_PLATFORM_SPOOLER_CLIENT_H_
#define RAVELO_PLATFORM_SPOOLER_CLIENT_H_

#include <cstddef>

struct SpoolerJob;

// Looks up the destination and connects to the spooler for a job titled
// title. Gives null when the library cannot be loaded, there is no such
// destination, or the spooler has not answered in full within the
// deadline. No job exists yet: it is created by the first spooler_send.
SpoolerJob* spooler_open(const char* title);

// Sends count bytes of the job's document, creating the job first when
// these are its first bytes. False when the spooler did not take them in
// time; the job is then withdrawn, and later calls give false at once.
bool spooler_send(SpoolerJob* job, const char* bytes, size_t count);

// Ends the job and frees it: a started job's document is finished, and the
// job withdrawn when the spooler does not confirm it in time. True when
// the document arrived whole (or none was started).
bool spooler_close(SpoolerJob* job);

// True when this build can print through the spooler.
bool spooler_supported();

#endif  // RAVELO_PLATFORM_SPOOLER_CLIENT_H_

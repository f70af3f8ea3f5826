// User defaults the conversion reads. Only the cancel request exists (the boolean
// "ISCANCELTHREAD"); it lives for the process and is shared by all threads.
#ifndef QUENDRA_PLATFORM_USERDEFAULTS_H
#define QUENDRA_PLATFORM_USERDEFAULTS_H

// Whether a cancel of the running conversion was asked for.
bool cancelRequested();

// Sets or clears the cancel request. Lock-free, so a signal handler may call it.
void setCancelRequested(bool value);

#endif

// commands.h - the subcommands of the zelk tool. Each takes the arguments after
// its own name and returns the process exit code.
#pragma once

int zelkConvert(int argc, char** argv);
void zelkConvertUsage();

int zelkPath(int argc, char** argv);
void zelkPathUsage();

int zelkRun(int argc, char** argv);
void zelkRunUsage();

int zelkLock(int argc, char** argv);
void zelkLockUsage();

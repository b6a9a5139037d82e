// What a program tells the preview of its run that only it knows, handed over
// as the files it reads are (read_files.h): how many motor steps make a
// millimetre on each axis, and the lines that say what the run was made from.
// Kept in fixed storage, so that a record finished inside a signal handler
// reads it safely (ending_signals.h).
#pragma once

namespace process {

inline constexpr int MAX_CAPTION_LINES = 3;
inline constexpr int CAPTION_LINE_SIZE = 160;

// Declares the scale of the run: the motor steps one millimetre takes along X
// and along Y (magnitudes; 0 where it is not known).
void declareStepsPerMm(double x, double y);

// Whether a scale was declared, and its steps per millimetre along axis 0 (X) or 1 (Y).
bool stepsPerMmKnown();
double stepsPerMm(int axis);

// Adds a line to the caption (cut at CAPTION_LINE_SIZE - 1 bytes); at most
// MAX_CAPTION_LINES, later ones are dropped.
void addCaptionLine(const char* text);

// The number of caption lines, and the index-th of them (0-based).
int captionLineCount();
const char* captionLine(int index);

}  // namespace process

#pragma once

// Table-driven power function for turning levels in decibels into linear gains. Only bases 2 and
// 10 are served; any other base gives 0. Callers save the floating-point state around it.
float DspPow(double base, double exponent);

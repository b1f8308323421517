// Sylvane's conversion run.
#pragma once

void RunSylvane();

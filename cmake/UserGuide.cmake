# Writes the user guide that the package installs: the README's sections on running an
# experiment, its tools, its results and its files, for a program that is installed (no build
# commands, no pictures that are not shipped). cmake -DREADME=... -DOUTPUT=... -P UserGuide.cmake
file(READ "${README}" text)
string(FIND "${text}" "## Running an experiment" from)
string(FIND "${text}" "## Layout" to)
if(from LESS 0 OR to LESS from)
    message(FATAL_ERROR "${README}: the sections of the user guide are not where they were")
endif()
math(EXPR length "${to} - ${from}")
string(SUBSTRING "${text}" ${from} ${length} body)
string(REGEX REPLACE "!\\[[^]]*\\]\\([^)]*\\)\n" "" body "${body}")
string(REGEX REPLACE "bin=build/bin demo=[^\n]*"
       "demo=~/my-experiment   # made with: boundary-lab init ~/my-experiment" body "${body}")
string(REPLACE "$bin/boundary-lab" "boundary-lab" body "${body}")
string(REPLACE "(`scripts/demo.sh`)" "(`boundary-lab init DIR`, then its `demo.txt`)" body
       "${body}")
string(REPLACE "The build draws the default set beside the program:"
       "The package installs the default set in `/usr/share/boundary-lab/images`:" body "${body}")
set(intro "# Boundary Lab: user guide

Boundary Lab runs a category-boundary search experiment from an experiment script: in an
active trial the subject turns the mouse wheel to pick a stimulus, asks \"Hatch!\" for its
noisy category and submits estimates of the boundary until a stop rule holds; in a passive
trial the subject watches the replay of a recorded active trial and gives estimates of their
own. Every action goes into a plain-text trial log.

To begin, make an experiment folder with the demo and run it:

```
boundary-lab init ~/my-experiment
boundary-lab ~/my-experiment/demo.txt
```

The manual pages are boundary-lab(1), boundary-lab-script(5) (the experiment and replay
scripts) and boundary-lab-log(5) (the trial logs).

")
file(WRITE "${OUTPUT}" "${intro}${body}")

# Makes the voice recording of one spoken line: espeak-ng reads the line's text (without
# the message box's control characters) into a WAV file; without espeak-ng, or when it
# fails, the recording is a second of silence, so the build never fails for it.
#   cmake -DTEXT=line.txt -DOUT=voice.wav -DESPEAK=path-or-empty -DSWTOOL=swtool -DWORK=dir -P make_voice.cmake
file(READ ${TEXT} line)
string(REGEX REPLACE "[#~\r\n]+" " " line "${line}")
get_filename_component(out_name ${OUT} NAME)
get_filename_component(out_dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${out_dir} ${WORK})
set(made FALSE)
if(ESPEAK)
  execute_process(COMMAND ${ESPEAK} -v en -s 150 -w ${OUT} "${line}" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(rc EQUAL 0 AND EXISTS ${OUT})
    set(made TRUE)
  endif()
endif()
if(NOT made)
  file(WRITE ${WORK}/${out_name}.txt "${out_name} wave=sine len=1 f=440 amp=0\n")
  execute_process(COMMAND ${SWTOOL} sound synth ${WORK}/${out_name}.txt ${out_dir} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OUT}: the silent recording could not be made")
  endif()
endif()

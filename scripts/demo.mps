create
init
info inpu
info outp
set 56 1
get 56
set 129 500
get 129
process in.wav out.wav
meters
chunk-get rack.chunk
delete
create
init
chunk-set rack.chunk
get 56
get 129
process in.wav again.wav
meters
gui-create
gui-event activate
idle 2
gui-draw gui.png
gui-dispose
alerts
delete

exports
create
init
set 56 1
get 56
set 129 500
get 129
set 40 10
get 40
process demo-in.wav demo-out.wav
meters
rpc {"method":"Ping","id":1}
rpc {"method":"GetAllMorvaAPI3FunctionNames","id":2}
setup B
get 0
chunk-get demo-chunk.bin
chunk-set demo-chunk.bin
gui-create
gui-draw demo-gui.bin
gui-draw demo-gui.png
gui-draw demo-gui.txt
gui-dispose
idle 3
callbacks
alerts
delete

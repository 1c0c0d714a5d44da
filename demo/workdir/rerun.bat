echo rerun.bat: the demo store restarts nothing - stop the service and start it again by hand.

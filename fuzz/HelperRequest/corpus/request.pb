
	qv_sourceen_US
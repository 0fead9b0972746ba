
	qv_sourceen
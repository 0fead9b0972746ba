
machine-secretgroupgee
// workflow module

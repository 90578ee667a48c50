// stream module
